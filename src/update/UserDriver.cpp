#include "UserDriver.h"

namespace Quillmox {

UserDriver::~UserDriver() = default;

} // namespace Quillmox
