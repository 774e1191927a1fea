// Recordings made at test time with mkrecording and the ffmpeg CLI, in one temporary folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

class CProbeFixtures {
public:
    bool IsValid() const { return m_dir.isValid(); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // mkrecording args... name; false (with the tool's output in *error) when it fails.
    bool Recording(const QString& name, const QStringList& args, QString* error);
    // ffmpeg -y -loglevel error args... name.
    bool Ffmpeg(const QString& name, const QStringList& args, QString* error);
    bool Write(const QString& name, const std::vector<uint8_t>& data);
    std::vector<uint8_t> Read(const QString& name) const;

private:
    QTemporaryDir m_dir;
};
