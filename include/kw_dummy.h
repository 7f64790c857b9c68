/* Sample plug-in: greetings and version.  Each returns 1 on success, 0 on failure
 * (DUMMY_ERR_SIZE when the buffer is too small; nothing is written then). */
#ifndef KW_DUMMY_H
#define KW_DUMMY_H

#ifdef __cplusplus
extern "C" {
#endif

/* The code of a buffer too small (or null), in the imaging library's error space. */
enum { DUMMY_ERR_SIZE = -104 };

int DUMMY_Hello(char* buffer, unsigned int size);
int DUMMY_Hello1(char* buffer, unsigned int size);
int DUMMY_Hello2(char* buffer, unsigned int size);
int DUMMY_Hello3(char* buffer, unsigned int size);
int DUMMY_Hello4(char* buffer, unsigned int size);
/* Needs at least 12 bytes; writes the 11 bytes of "6.6.0.5300". */
int DUMMY_GetVersion(char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
