#pragma once

#include <QObject>
#include <QTemporaryDir>

class TestGlobalCfgHelper : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void writtenLayout();
    void badFileKeepsPreset_data();
    void badFileKeepsPreset();
    void missingFileKeepsPreset();
    void writeFailures();
    void writeReplacesWholeFile();
    void frameBudget_data();
    void frameBudget();
    void frameBudgetWritten();

private:
    QTemporaryDir m_dir;
};
