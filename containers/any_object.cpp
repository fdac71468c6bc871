/*
 * Holds the virtual destructor's one out-of-line definition; derived destructors end by running
 * it.
 */
#include "containers/any_object.h"

ANYOBJECT::~ANYOBJECT() {}
