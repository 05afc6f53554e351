#pragma once

struct Variables;
class MainWindowHost;
class Operator;

// Reads every network data file of the server directory and prepares the panels.
bool Read_Server_Files(Variables &v, MainWindowHost &window, Operator &op);
