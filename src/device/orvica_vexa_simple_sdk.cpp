/*
 * Defines the destructor, which calls Release while the object is still whole, before the base
 * class and its members are destroyed.
 */
#include "device/orvica_vexa_simple_sdk.h"

namespace orvica {

COrvicaVexaSimpleSdk::~COrvicaVexaSimpleSdk() { Release(); }

}  // namespace orvica
