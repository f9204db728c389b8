/* The driver contract is C: a module or front end written in C builds against it,
   and the record's layout checks hold for a C compiler too. */
#include "q480x/q480x.h"
