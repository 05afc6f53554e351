// Salvo mode: panel 0 lists the server's salvos, and TAKE executes the chosen one.

#include "frmMain.h"
#include "model/CodePage.h"
#include "model/Variables.h"

using namespace Qt::StringLiterals;

namespace {

// Position 0 gives "Key 002"; position 254 gives "Key 256".
QString keyEntry(int position)
{
    return u"Key "_s + QString::number(position + 2).rightJustified(3, u'0');
}

} // namespace

// Each call flips between salvo and crosspoint mode. Leaving also disarms, and panel 0's source
// list and labels are loaded again.
void frmMain::mnuSalvoMode_Click()
{
    if (!v.bSalvoMode) {
        v.bSalvoMode = true;
        mnuSalvoMode.caption = u"Crosspoint &Mode"_s;
        DisplayFirstSalvo();
        return;
    }
    v.bSalvoMode = false;
    v.bSalvoArmed = false;
    // The result timer only ever returns to crosspoint mode: leaving by hand stops it.
    tmrSalvoMsg.enabled = false;
    mnuSalvoMode.caption = u"Salvo &Mode"_s;
    LoadInputCombo(0);
    LabelPanel(0);
}

// Shows at most iNumSalvos names, and never more than there are names. The first salvo number is
// selected, or 0 when there are none.
void frmMain::DisplayFirstSalvo()
{
    if (!v.bSalvoMode || panels.empty())
        return;
    DisplayPanel &p = panels[0].controls;
    v.bUpdating = true;
    QStringList names;
    for (int k = 0; k < v.iNumSalvos && k < static_cast<int>(v.sSalvoName.size()); ++k)
        names << CodePage::decode(v.sSalvoName[static_cast<size_t>(k)]);
    if (names.isEmpty())
        names << u"No Salvos"_s;
    p.cmboSourceSelect.setItems(names);
    p.cmboSourceSelect.listIndex = 0;
    p.frSourceBox.caption = u"Salvo Mode"_s;
    p.lblCurrentInput.caption.clear();
    p.lblPreset.caption = names.front();
    v.bUpdating = false;
    v.iSelectedSalvo = v.iSalvoNumber.empty() ? qint16(0) : v.iSalvoNumber.front();
}

// Panel 0's list becomes 255 key entries. The current input shows the selected salvo's name
// through iSalvoIndex, and is empty when either index is out of range.
void frmMain::DisplaySalvoKeys()
{
    if (!v.bSalvoArmed || panels.empty())
        return;
    DisplayPanel &p = panels[0].controls;
    v.bUpdating = true;
    QStringList keys;
    for (int k = 0; k < 255; ++k)
        keys << keyEntry(k);
    p.cmboSourceSelect.setItems(keys);
    p.cmboSourceSelect.listIndex = 0;
    const int salvo = v.iSelectedSalvo;
    const int index = salvo >= 0 && salvo < static_cast<int>(v.iSalvoIndex.size())
        ? v.iSalvoIndex[static_cast<size_t>(salvo)]
        : -1;
    p.lblCurrentInput.caption = index >= 0 && index < static_cast<int>(v.sSalvoName.size())
        ? CodePage::decode(v.sSalvoName[static_cast<size_t>(index)])
        : QString();
    p.lblPreset.caption = keyEntry(0);
    v.iSalvoKeyChosen = 1;
    v.bUpdating = false;
}

// The timer fires once, and salvo mode is on whenever it was enabled, so the toggle leaves it.
void frmMain::tmrSalvoMsg_Timer()
{
    tmrSalvoMsg.enabled = false;
    mnuSalvoMode_Click();
}

// A salvo outside the key table has no key.
std::optional<int> frmMain::salvoKey(int salvo) const
{
    if (salvo < 0 || salvo >= static_cast<int>(v.iSalvoKey.size()))
        return std::nullopt;
    return v.iSalvoKey[static_cast<size_t>(salvo)];
}

// Key 0 sends at once. Any other key arms the salvo and lists keys, and the next TAKE sends only
// if the chosen key matches.
void frmMain::salvoTake()
{
    // Without the server's key table (always so in file mode) there is nothing to execute:
    // TAKE does nothing, and the list still says why ("No Salvos").
    const std::optional<int> key = salvoKey(v.iSelectedSalvo);
    if (!key)
        return;
    DisplayPanel &p = panels[0].controls;
    if (v.bSalvoArmed) {
        if (*key == v.iSalvoKeyChosen) {
            link().sendSalvo(v.iSelectedSalvo);
            takes.salvoSent(v.iSelectedSalvo, nowMs(), takeTimeoutMs());
            v.iSelectedSalvo = Variables::kNoSalvo;
            p.lblPreset.caption = u"Executed"_s;
        } else {
            p.lblPreset.caption = u"Failed"_s;
        }
        // Executed or failed, the arming ends, and the result stays on show until the timer leaves
        // salvo mode.
        v.bSalvoArmed = false;
        tmrSalvoMsg.enabled = true;
        return;
    }
    if (*key == 0) {
        link().sendSalvo(v.iSelectedSalvo);
        takes.salvoSent(v.iSelectedSalvo, nowMs(), takeTimeoutMs());
        v.iSelectedSalvo = Variables::kNoSalvo;
        p.lblPreset.caption = u"Executed"_s;
        tmrSalvoMsg.enabled = true;
        return;
    }
    v.bSalvoArmed = true;
    DisplaySalvoKeys();
}
