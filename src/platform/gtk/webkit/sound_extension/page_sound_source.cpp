#include "page_sound_source.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <memory>
#include <string>
#include <utility>

namespace platform {
namespace {

// Set once, when the element is registered, and never destroyed: a
// streaming thread of the player may still call them while the process
// exits.
std::string& registered_scheme() {
  static auto* scheme = new std::string;
  return *scheme;
}

SoundLookup& registered_lookup() {
  static auto* lookup = new SoundLookup;
  return *lookup;
}

SoundPartDone& registered_part_done() {
  static auto* part_done = new SoundPartDone;
  return *part_done;
}

struct HandedPart {
  const std::uint8_t* data;
  std::size_t size;
};

void part_done(gpointer data) {
  std::unique_ptr<HandedPart> part(static_cast<HandedPart*>(data));
  registered_part_done()(std::span(part->data, part->size));
}

struct TalvoPageSoundSource {
  GstBaseSrc parent;
  gchar* uri;  // under the object's lock
  // The sound being played: its size found when the element starts, its
  // bytes then or, when they are not in yet, at the first read.
  gboolean started;
  std::size_t size;
  const std::uint8_t* data;
  gint flushing;  // atomic: a wait for the bytes stops
  // Atomic. Read by its own thread only, for the element's life: its bytes
  // were not in when it was first asked how it may be read.
  gint push_only;
};

struct TalvoPageSoundSourceClass {
  GstBaseSrcClass parent_class;
};

GType talvo_page_sound_source_get_type();
void uri_handler_init(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(TalvoPageSoundSource, talvo_page_sound_source, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, uri_handler_init))

TalvoPageSoundSource* as_source(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, talvo_page_sound_source_get_type(),
                                    TalvoPageSoundSource);
}

gchar* copy_uri(TalvoPageSoundSource* self) {
  GST_OBJECT_LOCK(self);
  gchar* uri = g_strdup(self->uri);
  GST_OBJECT_UNLOCK(self);
  return uri;
}

GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

void finalize(GObject* object) {
  g_free(as_source(object)->uri);
  G_OBJECT_CLASS(talvo_page_sound_source_parent_class)->finalize(object);
}

gboolean start(GstBaseSrc* base) {
  TalvoPageSoundSource* self = as_source(base);
  gchar* uri = copy_uri(self);
  if (!uri) {
    GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("No sound address was given."), (nullptr));
    return FALSE;
  }
  const auto size = registered_lookup().size(uri);
  if (!size) {
    GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("No sound at \"%s\".", uri), (nullptr));
    g_free(uri);
    return FALSE;
  }
  const auto bytes = registered_lookup().ready(uri);
  g_free(uri);
  self->size = *size;
  self->data = bytes ? bytes->data() : nullptr;
  self->started = TRUE;
  return TRUE;
}

gboolean stop(GstBaseSrc* base) {
  TalvoPageSoundSource* self = as_source(base);
  self->started = FALSE;
  self->data = nullptr;
  self->size = 0;
  return TRUE;
}

// As a file source does: no size before the element has started.
gboolean get_size(GstBaseSrc* base, guint64* size) {
  TalvoPageSoundSource* self = as_source(base);
  if (!self->started) return FALSE;
  *size = self->size;
  return TRUE;
}

gboolean is_seekable(GstBaseSrc*) { return TRUE; }

// Hands out views of the sound itself, each told done when the player lets go
// of it; a buffer the caller brings is filled.
// The bytes of a sound started before they were in, waited for; a flush or
// a stop cuts the wait short.
GstFlowReturn await_bytes(TalvoPageSoundSource* self) {
  gchar* uri = copy_uri(self);
  const auto bytes =
      registered_lookup().await(uri, [self] { return g_atomic_int_get(&self->flushing) != 0; });
  if (!bytes) {
    GST_ELEMENT_ERROR(self, RESOURCE, READ,
                      ("The sound at \"%s\" cannot be read: %s", uri, bytes.error().c_str()),
                      (nullptr));
    g_free(uri);
    return GST_FLOW_ERROR;
  }
  if (*bytes && (*bytes)->size() != self->size) {
    GST_ELEMENT_ERROR(self, RESOURCE, READ,
                      ("The sound at \"%s\" has %zu bytes, %zu were expected.", uri,
                       (*bytes)->size(), self->size),
                      (nullptr));
    g_free(uri);
    return GST_FLOW_ERROR;
  }
  g_free(uri);
  if (!*bytes) return GST_FLOW_FLUSHING;
  self->data = (*bytes)->data();
  return GST_FLOW_OK;
}

GstFlowReturn create(GstBaseSrc* base, guint64 offset, guint length, GstBuffer** buffer) {
  TalvoPageSoundSource* self = as_source(base);
  if (!self->data) {
    if (const GstFlowReturn waited = await_bytes(self); waited != GST_FLOW_OK) return waited;
  }
  if (offset >= self->size) return GST_FLOW_EOS;
  const gsize count = MIN(static_cast<guint64>(length), self->size - offset);
  const std::uint8_t* part = self->data + offset;
  if (*buffer) {
    gst_buffer_fill(*buffer, 0, part, count);
    gst_buffer_set_size(*buffer, static_cast<gssize>(count));
  } else {
    *buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<std::uint8_t*>(part),
                                          count, 0, count, new HandedPart{part, count}, part_done);
  }
  GST_BUFFER_OFFSET(*buffer) = offset;
  GST_BUFFER_OFFSET_END(*buffer) = offset + count;
  return GST_FLOW_OK;
}

gboolean unlock(GstBaseSrc* base) {
  g_atomic_int_set(&as_source(base)->flushing, 1);
  return TRUE;
}

gboolean unlock_stop(GstBaseSrc* base) {
  g_atomic_int_set(&as_source(base)->flushing, 0);
  return TRUE;
}

bool bytes_in(TalvoPageSoundSource* self) {
  if (self->data) return true;
  gchar* uri = copy_uri(self);
  const bool in = uri && registered_lookup().ready(uri);
  g_free(uri);
  return in;
}

// Until its bytes are in, the sound is read only by the element's own
// thread, whose wait a flush or a stop cuts short. A reader that pulls
// ranges waits on its own thread, and is stopped by joining that thread
// before anything tells this element: it would wait out the whole limit.
// The answer holds for the element's life: the elements after it choose
// how to read by it, one after another.
gboolean query(GstBaseSrc* base, GstQuery* query) {
  TalvoPageSoundSource* self = as_source(base);
  if (GST_QUERY_TYPE(query) == GST_QUERY_SCHEDULING) {
    // Asked first, so that once set, the bytes the element's thread may be
    // setting are not looked at.
    if (g_atomic_int_get(&self->push_only) || !bytes_in(self)) {
      g_atomic_int_set(&self->push_only, 1);
      gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEEKABLE, 1, -1, 0);
      gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
      return TRUE;
    }
  }
  return GST_BASE_SRC_CLASS(talvo_page_sound_source_parent_class)->query(base, query);
}

void talvo_page_sound_source_class_init(TalvoPageSoundSourceClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &src_template);
  gst_element_class_set_static_metadata(element, "Page sound source", "Source/File",
                                        "Reads a sound of the page from the program's image",
                                        "Aster - Halvex Technology Incorporation");
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = start;
  base->stop = stop;
  base->get_size = get_size;
  base->is_seekable = is_seekable;
  base->query = query;
  base->unlock = unlock;
  base->unlock_stop = unlock_stop;
  base->create = create;
}

// Parts as the player reads on (it may still ask for any range): only the
// pages wholly inside a part go back when it is done, and a sound rarely
// starts on a page bound, so a part of one page would give back none.
constexpr guint kPartBytes = 64 * 1024;

void talvo_page_sound_source_init(TalvoPageSoundSource* self) {
  gst_base_src_set_blocksize(GST_BASE_SRC(self), kPartBytes);
  self->uri = nullptr;
  self->started = FALSE;
  self->size = 0;
  self->data = nullptr;
  self->flushing = 0;
  self->push_only = 0;
}

GstURIType uri_type(GType) { return GST_URI_SRC; }

const gchar* const* protocols(GType) {
  static const gchar* names[] = {registered_scheme().c_str(), nullptr};
  return names;
}

gchar* get_uri(GstURIHandler* handler) { return copy_uri(as_source(handler)); }

gboolean set_uri(GstURIHandler* handler, const gchar* uri, GError** error) {
  if (GST_STATE(handler) != GST_STATE_NULL && GST_STATE(handler) != GST_STATE_READY) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE,
                "The address cannot change while the sound plays.");
    return FALSE;
  }
  TalvoPageSoundSource* self = as_source(handler);
  gchar* copy = g_strdup(uri);
  GST_OBJECT_LOCK(self);
  std::swap(self->uri, copy);
  GST_OBJECT_UNLOCK(self);
  g_free(copy);
  return TRUE;
}

void uri_handler_init(gpointer iface, gpointer) {
  auto* handler = static_cast<GstURIHandlerInterface*>(iface);
  handler->get_type = uri_type;
  handler->get_protocols = protocols;
  handler->get_uri = get_uri;
  handler->set_uri = set_uri;
}

}  // namespace

bool register_page_sound_source(std::string_view scheme, SoundLookup lookup,
                                SoundPartDone part_done) {
  if (!registered_scheme().empty()) return registered_scheme() == scheme;
  registered_scheme() = scheme;
  registered_lookup() = std::move(lookup);
  registered_part_done() = std::move(part_done);
  return gst_element_register(nullptr, "talvopagesrc", GST_RANK_PRIMARY,
                              talvo_page_sound_source_get_type());
}

}  // namespace platform
