// Resource tables of the program; filled in by the resource templates.
#include "resources/resources.h"
