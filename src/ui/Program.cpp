#include "Program.h"

Program::Program()
{
    op.setParentWindow(&window);
    op.setBeforeModal([this] { window.refresh(); });
    form.setSocket(socket);
    op.setPasswordDialog(&passwordDialog);
    op.setLoginDialog(&loginDialog);
    op.setSetupDialog(&setupDialog);
}
