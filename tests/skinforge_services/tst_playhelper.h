/*
 * Declares a QtTest test class whose private slots QtTest runs as tests in declaration order; a
 * slot ending in _data fills the data table for the slot of the same name, which then runs once
 * per row.
 */
#pragma once

#include <QObject>
#include <QTemporaryDir>

class TestPlayHelper : public QObject {
    Q_OBJECT

private slots:
    void fileExistAndSize_data();
    void fileExistAndSize();
    void diskFreeSpaceOfMissingPath_data();
    void diskFreeSpaceOfMissingPath();
    void linkFolderAndFileName_data();
    void linkFolderAndFileName();
    void pathParts_data();
    void pathParts();
    void displayText_data();
    void displayText();
    void fileNameBytesRoundTrip_data();
    void fileNameBytesRoundTrip();
    void localFileUrls_data();
    void localFileUrls();
    void unicodeToAscii_data();
    void unicodeToAscii();
    void asciiToUnicode_data();
    void asciiToUnicode();
    void decryptKeyBytes_data();
    void decryptKeyBytes();
    /* This and browseDirectory run once each, because no matching _data slot is declared. */
    void elidedLabelText();
    void browseDirectory();

    void isOneTimeEarly_data();
    void isOneTimeEarly();
    void isSystemTimeValid_data();
    void isSystemTimeValid();
    void addGlobalTime_data();
    void addGlobalTime();
    void timeSpans_data();
    void timeSpans();
    void globalTimeStamp_data();
    void globalTimeStamp();
    void precentEnds_data();
    void precentEnds();
    /* These three run once each, because no matching _data slot is declared. */
    void precentRoundTrip();
    void precentOfSyncSpan();
    void precentRejects();

private:
    /* QTemporaryDir removes this directory and its contents when the test object is destroyed. */
    QTemporaryDir m_dir;
};
