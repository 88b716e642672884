/* A stand-in for libsndfile that exports its sixteen entry-point names,
 * less the one named by OMIT_<name>. The library only checks that the names
 * resolve, so none of these is ever called; each does nothing. */

#ifndef OMIT_sf_open
void sf_open(void) {}
#endif

#ifndef OMIT_sf_open_fd
void sf_open_fd(void) {}
#endif

#ifndef OMIT_sf_open_virtual
void sf_open_virtual(void) {}
#endif

#ifndef OMIT_sf_error
void sf_error(void) {}
#endif

#ifndef OMIT_sf_strerror
void sf_strerror(void) {}
#endif

#ifndef OMIT_sf_error_number
void sf_error_number(void) {}
#endif

#ifndef OMIT_sf_perror
void sf_perror(void) {}
#endif

#ifndef OMIT_sf_error_str
void sf_error_str(void) {}
#endif

#ifndef OMIT_sf_command
void sf_command(void) {}
#endif

#ifndef OMIT_sf_format_check
void sf_format_check(void) {}
#endif

#ifndef OMIT_sf_seek
void sf_seek(void) {}
#endif

#ifndef OMIT_sf_set_string
void sf_set_string(void) {}
#endif

#ifndef OMIT_sf_read_raw
void sf_read_raw(void) {}
#endif

#ifndef OMIT_sf_write_raw
void sf_write_raw(void) {}
#endif

#ifndef OMIT_sf_readf_short
void sf_readf_short(void) {}
#endif

#ifndef OMIT_sf_close
void sf_close(void) {}
#endif
