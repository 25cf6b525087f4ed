/*
 * Defines the one joinform_state object that the forms and the key wait share.
 */
#include "joinform/application/record.h"

namespace joinform {

JoinformState joinform_state;

}  // namespace joinform
