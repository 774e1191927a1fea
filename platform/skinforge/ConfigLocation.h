// Where every program of the suite keeps its files.
#pragma once

#include <QString>

// Folder of "PlayerConfig.xml", "GlobalConfig.xml" and the other programs' settings: beside the program when that
// folder is writable, else UserConfigFolder(). No trailing separator.
QString ConfigFolder();

// Makes ConfigFolder() return strFolder (tests, portable set-ups); empty restores the choice above.
void SetConfigFolder(const QString& strFolder);

// The user's own folder of the suite: $XDG_CONFIG_HOME/Ostrana, by default ~/.config/Ostrana.
// It is not created here.
QString UserConfigFolder();

// Creates strFolder when missing (the last level private to the user). True when it exists afterwards.
bool EnsureFolder(const QString& strFolder);
