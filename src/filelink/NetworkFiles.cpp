#include "NetworkFiles.h"

bool Read_Server_Files(Variables &, MainWindowHost &, Operator &)
{
    // Reading the server's network data files comes with the file-mode link.
    return false;
}
