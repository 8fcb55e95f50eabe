// The user profile: raw records by application and key.
#pragma once

#include "pmtypes.h"

inline const HINI HINI_USERPROFILE = static_cast<HINI>(-2);

// Copies the record into buffer and sets *pcb to its size. FALSE when the
// record is missing, larger than *pcb, or the profile cannot be read.
BOOL PrfQueryProfileData(HINI hini, PCSZ app, PCSZ key, PVOID buffer, ULONG* pcb);
BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG cb);
