#pragma once
// The kinds of GLib and umockdev object the test rig owns.

#include <glib-object.h>

#include "platform/unique_resource.h"

namespace quillon::test {

template <typename Object>
using UniqueGObject = UniqueResource<PointerTraits<Object, g_object_unref>>;
using UniqueGError = UniqueResource<PointerTraits<GError, g_error_free>>;
using UniqueGString = UniqueResource<PointerTraits<gchar, g_free>>;

}  // namespace quillon::test
