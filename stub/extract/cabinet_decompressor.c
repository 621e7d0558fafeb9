/* This file compiles libmspack's cabd.c and completes it, so like libmspack it is under the GNU
 * Lesser General Public License 2.1 (see LICENSE and docs/licences.md). */
/* libmspack's cabinet decompressor, compiled here with a constructor of the stub's own
 * that sets only the methods the stub calls. The library's constructor also sets search(), which
 * scans any file for cabinets embedded in it, and prepend(): the stub opens its segments by name
 * and only ever joins a cabinet to the one before it, and with those two left unreferenced the
 * linker drops more than a kilobyte from a stub that has a size budget. The input buffer is set
 * here too: fewer, larger reads, since each read is a system call. */
#include <mspack.h>
/* The stub's reader reports by error numbers and its message() does nothing, so the library's
 * warning texts (660 bytes) and the calls that format them are dropped: each sys->message(...)
 * becomes a reference to a member, which the compiler discards. */
#define message(...) alloc
#pragma GCC diagnostic ignored "-Wunused-value"
#include <cabd.c>
#undef message

struct mscab_decompressor *CreateCabinetDecompressor(struct mspack_system *sys) {
  struct mscab_decompressor_p *self;
  if (!mspack_valid_system(sys)) return NULL;
  self = (struct mscab_decompressor_p *)sys->alloc(sys, sizeof(struct mscab_decompressor_p));
  if (!self) return NULL;
  memset(self, 0, sizeof *self); /* the methods not set stay null */
  self->base.open = &cabd_open;
  self->base.close = &cabd_close;
  self->base.extract = &cabd_extract;
  self->base.append = &cabd_append;
  self->base.last_error = &cabd_error;
  self->system = sys;
  self->error = MSPACK_ERR_OK;
  self->searchbuf_size = 32768;
  self->buf_size = 65536;
  return (struct mscab_decompressor *)self;
}
