/*
 * Sets two environment variables, replacing any values they already had.
 */
#include "support/null_backend.h"

#include <stdlib.h>

namespace ostrel::bench {

void UseNullBackend() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ALSOFT_CONF", "/dev/null", 1);
}

}  // namespace ostrel::bench
