// The setup screen's help line and the texts it shows for the control under the mouse.

#include "SetupForm.h"
#include "model/Variables.h"

#include <QHash>

using namespace Qt::StringLiterals;

// Fills the help line with the general setup guidance; carriage returns split the text into its
// display lines, as in the other help texts.
void SetupForm::showSetupHelp()
{
    lblHelp = u"Specify the drive and directory where VEQ Server software is installed, verify\r"
              u"the server's location using the verify button.  The edit options for the display\r"
              u"panels will then be available as well as the Stay On Top option."_s;
}

// Guidance for moving through the display panels with the arrow buttons and choosing Add, Edit or
// Remove.
void SetupForm::showSelectionHelp()
{
    lblHelp = u"Click Add to add an additional Display Panel.  Otherwise, select the display \r"
              u"panel you would like to edit or remove with the arrow buttons and select \r"
              u"the operation.  Destination Under Control will show the output selected for \r"
              u"the current display panel."_s;
}

// Guidance for editing one panel: its output, Control or Monitor, and Hide Inhibits.
void SetupForm::showOutputHelp()
{
    lblHelp = u"Select the output for the current display from the pull down list\r"
              u"Select Control to enable crosspoint change to the current output.\r"
              u"Select Monitor to only view the current output.\r"
              u"Select Hide Inhibits to not display inhibits for the current output."_s;
}

// Finds the help text by the control's name, which must match exactly, case included. A name with
// no text leaves lblHelp as it was, so the last help shown stays up: mouseOver("cmdok") or
// mouseOver("") changes nothing.
void SetupForm::mouseOver(const QString &control)
{
    // Built once, on the first call, and shared by every SetupForm; the keys are the control names
    // the caller passes.
    static const QHash<QString, QString> texts = {
        {u"frDir"_s,
            u"Select the Drive and Directory where the VEQ Server software is installed "_s},
        {u"cmdOk"_s,
            u"Save and use the current information.  The entered information will be written to the vazodado.ini file."_s},
        {u"cmdCancel"_s, u"Abort any changes made and restore previous information. "_s},
        {u"chkHideInhibits"_s,
            u"When selected, sources inhibited for the selected destination will not be displayed in the selection list. "_s},
        {u"chkStayOnTop"_s,
            u"Select this option to keep the VEQ Zovuzuza displayed on top of other Windows applications."_s},
        {u"optFile"_s,
            u"When selected, the Corvane uses network data files maintained by the VEQ Server software to communicate with the VEQ Routing Switcher."_s},
        {u"optTCPIP"_s,
            u"When selected, the Corvane communicates with the VEQ Server Module via TCP/IP and the Server Module connects serially to the VEQ Routing Switcher."_s},
        {u"CmdStart"_s, u"Move to the first Display Panel to Edit or Delete "_s},
        {u"cmdBack"_s, u"Move to the Previous Display Panel to Edit or Delete "_s},
        {u"cmdForward"_s, u"Move to the Next Display Panel to Edit or Delete "_s},
        {u"cmdEnd"_s, u"Move to the Last Display Panel to Edit or Delete "_s},
        {u"cmdEdit"_s,
            u"Edit the current Display Panel.\rSelect the Output to be controlled or Monitored, select the Monitor or Control Option, select Preset Exchange & Hide Inhibits options., "_s},
        {u"CmdRemove"_s, u"Removes the current Display Panel.\r"_s},
        {u"CmdAdd"_s, u"Add a new Display Panel.\r"_s},
        {u"chkPresetExchange"_s,
            u"When selected and a crosspoint change is received for an Output under control, the previous Active Source will be set as the preset Source"_s},
        {u"OptMonitor"_s,
            u"Monitor only the selected Destination.\rYou will not be able to control this output."_s},
        {u"OptControl"_s, u"Control the selected Destination.\r"_s},
        {u"lblDestinationSelect"_s,
            u"Select the Destination to be controlled or monitored by the current display panel."_s},
        {u"cmdVerifyServer"_s,
            u"Verify the existence of the Network Data Files maintained by the VEQ Server Software in the selected directory."_s},
        {u"cmdChangePassword"_s,
            u"Change the Username and Password required to access this Setup Screen and cahnge the program options."_s},
    };
    // The options button has no table entry because its text depends on the link mode: with
    // optFile checked it speaks of file refresh, otherwise of TCP/IP polling.
    if (control == u"cmdChangeOptions"_s) {
        lblHelp = optFile.checked
            ? u"Change the Refresh Rate and Timeout period.  This effects how often the Corvane checks the files maintained by the VEQ Server Software."_s
            : u"Change the Poll Rate and the Timeout period. This effects how often the Corvane communicates with the VEQ Server Software via TCP/IP."_s;
        // Returns so the table lookup below cannot overwrite the mode-dependent text.
        return;
    }
    // A single lookup, where contains() followed by value() would search twice.
    const auto it = texts.constFind(control);
    if (it != texts.constEnd())
        lblHelp = *it;
}
