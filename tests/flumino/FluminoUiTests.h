// What the suites of the task list and the new-task dialogs share: the settings they run under.
#pragma once

#include "CLanguageParser.h"
#include "ServerConfig.h"
#include "TestMain.h"

#include <QApplication>
#include <QString>

// This host's address as the URLs show it.
inline QString LocalIp()
{
    QString strIp;
    GetLocalIP(strIp);
    return strIp;
}

// Runs the test classes in English with the given server ports.
template <typename... TestClasses> int RunInEnglish(int argc, char** argv, int nRtspPort, int nHlsPort)
{
    QApplication app(argc, argv);
    if (!CLanguageParser::GetInstance()->LoadStringFile(2))
        return 1;
    CServerConfig::GetInstance()->SetRtspPort(nRtspPort);
    CServerConfig::GetInstance()->SetHlsPort(nHlsPort);
    return ExecTestClasses<TestClasses...>(argc, argv);
}
