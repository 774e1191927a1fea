// What every main-window test starts from: a configuration folder and a user configuration home of
// its own (so no test reads or writes the real ones, nor another test's), and the English texts.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "CLanguageParser.h"
#include "ConfigLocation.h"
#include "SkinforgeTypes.h"

class MainWindowTestEnv
{
public:
    // From a test's init().
    void Begin()
    {
        m_pConfigDir.reset(new QTemporaryDir);
        m_pUserDir.reset(new QTemporaryDir);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_pUserDir->path()));
        SetPlayerConfigFolder(m_pConfigDir->path());
        CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
    }

    // From a test's cleanup(), after the windows of the test are gone.
    void End()
    {
        SetPlayerConfigFolder(QString());
        m_pConfigDir.reset();
        m_pUserDir.reset();
    }

    QString ConfigFolder() const { return m_pConfigDir ? m_pConfigDir->path() : QString(); }
    QString UserFolder() const { return m_pUserDir ? m_pUserDir->path() : QString(); }

private:
    std::unique_ptr<QTemporaryDir> m_pConfigDir;
    std::unique_ptr<QTemporaryDir> m_pUserDir;
};
