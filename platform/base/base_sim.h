/* The base library's buffer registry as the imaging library stand-in uses it. */
#ifndef BASE_SIM_H
#define BASE_SIM_H

#ifdef __cplusplus
extern "C" {
#endif

enum { BASE_REC_WORDS = 64 }; /* a record is 256 bytes of 32-bit words */

/* A new registry entry (all words 0); its id is above 0. */
long base_sim_register(void);
/* Removes the entry; unknown ids are ignored. */
void base_sim_unregister(long buf);
/* Entries alive now. */
int base_sim_count(void);

#ifdef __cplusplus
}
#endif

#endif
