// Font attributes (FATTRS) and Qt fonts, both ways. Only the platform's Qt
// side includes this.
#pragma once

#include "../pmfont.h"

#include <QFont>

// The font the attributes describe, with what they leave open taken from
// base. A face this system lacks is stood in for by a font of the same pitch
// (the system's fixed or general font where Qt reports it as such), at the
// recorded size: never by nothing.
QFont FontFromFattrs(const FATTRS& attrs, const QFont& base);
// Whether the face the attributes name exists on this system.
bool HasFace(const FATTRS& attrs);
// The attributes of a font as the font dialog reports them, sizes in pixels
// of the screen.
FATTRS FattrsFromFont(const QFont& font);
