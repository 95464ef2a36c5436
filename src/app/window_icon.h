#pragma once

class QIcon;

namespace brenvik {

// The program's icon in every size the build drew it at.
QIcon window_icon();

} // namespace brenvik
