// The message pump that long loops call, so that the progress dialog paints and hears Cancel.
#ifndef SATCHEL_STUB_BASE_MESSAGE_PUMP_H
#define SATCHEL_STUB_BASE_MESSAGE_PUMP_H

// Drains the thread's queue, then once more after each of `seconds` seconds.
void PumpMessages(int seconds);
// PumpMessages(0) on every sixteenth call while the progress dialog is up.
void PumpMessagesWhenDue(void);

#endif
