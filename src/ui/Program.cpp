#include "Program.h"

Program::Program()
{
    op.setParentWindow(&window);
    op.setBeforeModal([this] { window.refresh(); });
    form.setSocket(socket);
    op.setPasswordDialog(&passwordDialog);
    op.setLoginDialog(&loginDialog);
    op.setSetupDialog(&setupDialog);
    op.setOptionsDialog(&optionsDialog);
    op.setAboutDialog(&aboutDialog);
    // The link options follow the mode chosen on the setup screen, not the one in force.
    optionsForm.tcpSelected = [this] {
        return setupForm.optTCPIP.checked;
    };
}
