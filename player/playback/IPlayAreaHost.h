// What the play area and its companions may ask of the window that owns them. The owner (the main
// window) implements it and hands itself down when it creates the play area, so the play area never
// needs the owner's class, its header or its method names as strings.
//
// GUI thread only.
#pragma once

#include <QString>

class QWidget;

class IPlayAreaHost {
public:
    virtual ~IPlayAreaHost() = default;

    // The window the play windows' message boxes belong to.
    virtual QWidget* HostWidget() = 0;
    // The configured volume-up hot key as the user reads it (native text); empty when none is set.
    virtual QString GetVolumeUpHotKeyText() = 0;
    // The selected play window (0..15), its play state and whether synchronous play is on: what the
    // synchronous-play rulers show.
    virtual int GetSelWndIndex() = 0;
    virtual int GetPlayState() = 0;
    virtual bool IsSyncPlay() = 0;
    // The owner's play/pause command, as its button runs it.
    virtual void On_PlayOrPause() = 0;

protected:
    IPlayAreaHost() = default;
    IPlayAreaHost(const IPlayAreaHost&) = default;
    IPlayAreaHost& operator=(const IPlayAreaHost&) = default;
};
