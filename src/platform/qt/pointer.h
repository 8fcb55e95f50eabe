// Pointers (icons) loaded from the program's resources, as Qt icons.
#pragma once

#include "../pmtypes.h"

#include <QIcon>

QIcon IconFromPointer(HPOINTER hptr);
