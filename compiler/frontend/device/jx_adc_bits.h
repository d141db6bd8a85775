// The description fields of the device record and the ADC bit descriptions are decoded by the
// device database unit (the device headers read them too).
#pragma once

#include "devicedb/jx_value_fields.h"
