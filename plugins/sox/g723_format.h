/* The sox format handler "g723": headerless G.723.1 streams, files named *.g723
 * or given as -t g723. The module libsox_fmt_g723.so is found in sox's module
 * folder, which sox searches for lsx_<name>_format_fn.
 *
 * Reading decodes frames of every kind (6.3 and 5.3 kbit/s, SID, untransmitted)
 * to 8 kHz mono 16-bit samples; a truncated last frame is dropped with a
 * warning. Writing takes 8 kHz mono (sox converts other input) and codes
 * 6.3 kbit/s, or 5.3 kbit/s with -C 5.3; a partial last frame is dropped, as
 * g7231 -e drops it. */
#ifndef G723_FORMAT_H
#define G723_FORMAT_H

#include <sox.h>

/* The handler's description, called by sox when it loads the module. */
__attribute__((visibility("default"))) sox_format_handler_t const *lsx_g723_format_fn(void);

#endif /* G723_FORMAT_H */
