#pragma once

// A timer as the core keeps it: the ui layer runs one real timer per such state and calls the
// owner's tick handler.
struct Timer
{
    bool enabled = false;
    int intervalMs = 0;
};
