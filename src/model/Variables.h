#pragma once

#include "Array2D.h"
#include "Texts.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

// Routing of one destination channel.
struct XptRecord
{
    static constexpr int kMaxEntries = 64;

    std::array<qint16, kMaxEntries> iSource {}; // entry 0: the source routed to the output
    quint8 byOutputByte = 0;
    quint8 byCount = 0; // routing entries of both kinds; 0 = nothing routed
    std::array<qint16, kMaxEntries> iSourceB {};
    std::array<qint16, kMaxEntries> iSourceC {};
    std::array<qint16, kMaxEntries> iTie {}; // entries of the second kind: destination channels
    quint8 byTieCount = 0;
    std::array<qint16, kMaxEntries> iTieB {};
    std::array<qint16, kMaxEntries> iTieC {};
};

// The one store of what the panel knows of the switcher, its configuration and the state of
// its links. Only ever touched from the user-interface thread.
struct Variables
{
    // Names are 8 bytes in the switcher's single-byte code page.
    using Name = QByteArray;

    static constexpr qint16 kNoComboPanel = 999;
    static constexpr qint16 kNoSalvo = 16383;
    static constexpr qint32 kStayOnTop = -1;
    static constexpr qint32 kNotOnTop = -2;
    // The bits of an information request: what the Server Module is asked to send.
    static constexpr qint32 kInfoCrosspoints = 0x80;
    static constexpr qint32 kInfoSources = 0x100; // the switcher type and the source names
    static constexpr qint32 kInfoDestinations = 0x200;
    static constexpr qint32 kInfoInhibits = 0x1000;
    static constexpr qint32 kInfoSalvos = 0x4000; // the salvo names and keys
    static constexpr qint32 kInfoStandard
        = kInfoCrosspoints | kInfoSources | kInfoDestinations | kInfoSalvos;

    Variables();

    // --- switcher size and names ---
    qint16 iNumInputs = 256;
    qint16 iNumOutputs = 256;
    qint16 iSwitcherType = 0;
    std::vector<Name> sInputAlpha;
    std::vector<qint16> iInputChannel;
    std::vector<qint16> iInputIndex; // by channel
    std::vector<Name> sOutputAlpha;
    std::vector<qint16> iOutputChannel;
    std::vector<qint16> iOutputIndex; // by channel

    // --- crosspoint map, one record per destination channel ---
    std::vector<XptRecord> tXptMap;

    // --- inhibits: (destination channel, source channel), 1 = may not be routed ---
    Array2D<quint8> iInhibit; // one byte a pair

    // --- salvos ---
    qint16 iNumSalvos = 0;
    std::vector<QByteArray> sSalvoName;
    std::vector<qint16> iSalvoNumber;
    std::vector<qint16> iSalvoIndex; // by salvo number
    std::vector<qint16> iSalvoKey;
    qint16 iSelectedSalvo = kNoSalvo;
    qint16 iSalvoKeyChosen = 0;
    bool bSalvoMode = false;
    bool bSalvoArmed = false;
    // In salvo mode the first panel shows the salvos: routes and lists change its state only,
    // and leaving salvo mode shows them.
    bool panelShowsSalvos(int panel) const { return panel == 0 && bSalvoMode; }

    // The display panels are records of the main window's form (panel/Panel.h); their settings
    // reach the configuration file through the window's settings (ConfigFile.h).

    // --- configuration ---
    bool bTCPMode = false;
    QString sServerPath; // ends with the path separator; "" = not configured
    qint16 iRefreshRate = 100;
    qint16 iTimeOut = 50;
    qint32 iTimeOutCount = 500;
    QString sIPAddress = QStringLiteral("0.0.0.0");
    qint32 lIPPort = 1250;
    qint16 iIPPollPeriod = 1;
    qint16 iIPTimeOut = 30;
    // A TCP/IP link lost by anything but the operator connects again by itself.
    bool bAutoReconnect = true;
    // The display panels drawn half as large again, to be read from across the room.
    bool bLargeText = false;
    QString sIPPassword;
    qint32 lStayOnTop = kStayOnTop;
    QString sUserName;
    QString sPassword;
    // Window position and size in twips. Held in 32 bits: a window on a wide desktop lies
    // beyond 32767 twips.
    qint32 iWinTop = 1750;
    qint32 iWinHeight = 3400;
    qint32 iWinLeft = 600;
    qint32 iWinWidth = 8775;
    QString sAppPath;

    // --- the link as the panels show it (the session itself is the link's) ---
    bool bLinkUp = false; // the switcher shown as available
    bool bPanelsLoaded = false; // the panels filled after the TCP/IP link came up
    // The file link read every data file and they were current at its last poll: what the
    // store holds is the switcher's.
    bool bFilesRead = false;

    // --- windows and dialogs ---
    bool bFirstLoad = true;
    bool bLoggedIn = false;
    qint16 iComboPanel = kNoComboPanel;
    bool bExtraEntry = false;
    qint16 iColorInUse = 12;
    qint16 iColorStandBy = 8;
    qint32 iFormWidth = 3255;
    qint32 iFormHeight = 6800;
    qint16 iPanelRows = 1;
    bool bOptionsChanged = false;
    qint32 lPendingIPPort = 0;
    QString sIPChecked;

    // The switcher part at start: 256 empty sources and destinations, a cleared crosspoint
    // map, no inhibits and one empty salvo entry.
    void dimensionStartModel();

    // Recomputes the channel-to-position indexes from the name and channel lists. False when
    // a channel lies outside its index (the entry is then skipped).
    bool rebuildIndexes();
    bool rebuildInputIndex();
    bool rebuildOutputIndex();

    // Bounds-checked readers for the places that take an index from outside data.
    Name inputName(int position) const;
    Name outputName(int position) const;
    // The switcher has an OFF source, its last: routing it switches the destination off.
    bool hasOffSource() const { return iSwitcherType == Switcher::kTypeWithOff; }
    bool isOffSource(int source) const { return hasOffSource() && source == iNumInputs - 1; }
};
