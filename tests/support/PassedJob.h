#pragma once

#include "record/RecordTypes.h"

// Job 42 of station line-3, passed at 2026-12-13T15:04:05.123Z with SN0001, Wi-Fi, Bluetooth
// and LAN MACs 0011223344AA, AB and AC, and IMEI digits 49015420323751: the job the label
// tests fill their templates and layouts from.
record::JobRow PassedJob();
