// Built-ins of the oscillator, the voltage reference, the low-voltage detect, the parallel
// slave port and the SPI units: setup_oscillator, setup_vref, setup_low_volt_detect, setup_psp,
// psp_output_full, psp_input_full, psp_overflow, setup_spi, spi_write, spi_read and
// spi_data_is_in (and the second unit's forms).
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void BuiltinSetupOscillator(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupVref(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupLowVoltDetect(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupPsp(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// PARAM: the status bit (6 output full, 7 input full, 5 overflow).
void BuiltinPspStatus(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// PARAM 2 selects the second SSP unit.
void BuiltinSetupSpi(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSpiWrite(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSpiRead(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSpiDataIsIn(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

}  // namespace jx::builtins
