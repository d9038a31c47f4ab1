/// \file
/// RARUZezAvudad: template data stores of a 2-D character animation program.
/// A host includes this one header and links the one library.
#pragma once

#include "stores/key_records.h"
#include "stores/key_track.h"
#include "expression/expression_records.h"
#include "expression/expression_store.h"
#include "expression/expression_set.h"
#include "comic/comic_records.h"
#include "comic/comic_store.h"
#include "comic/comic_set.h"
#include "image/record/kv_image.h"
#include "image/rgbe/rgbe.h"
#include "image/resample/kv_image_resize.h"
#include "image/load/kv_image_load.h"
#include "platform/file_exception.h"
