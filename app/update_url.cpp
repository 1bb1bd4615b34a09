// The update page's address prefix, set when the program is configured.
#include "app/frm_main.h"

namespace quorvex::app {

const char* const UpdateUrlPrefix = QUORVEX_UPDATE_URL_PREFIX;

}  // namespace quorvex::app
