#pragma once

#include <QtGlobal>

struct Variables;

// Opens the connection to the Server Module at the configured address and port.
void ConnectToSwitcher(Variables &v);
// Asks the Server Module for the tables named by the bits of mask.
void SendInfoRequest(Variables &v, qint32 mask);
// Asks the Server Module to route input to output.
void SendCrosspointChange(Variables &v, int output, int input);
