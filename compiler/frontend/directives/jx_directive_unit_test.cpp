#include "compiler/frontend/directives/jx_directive_unit.h"
