// The value cards of an image's header, parsed as the format defines them.
#pragma once

#include "fits/fits_header.h"
