/* The sample plug-in: one library that shows every part of the contract in
 * kox_plugin.h. Its parameter text is a verb and an argument:
 *
 *   echo              gives the variables back unchanged
 *   dump PATH         writes the variable list text it got into PATH, then echo
 *   add NAME=VALUE    the variables plus one (references $X$ in VALUE are
 *                     resolved from the variables it got)
 *   only NAME=VALUE   that one variable and nothing else
 *   empty             an empty result (a failed command)
 *   fail              -1 (the engine keeps its variables)
 *   progress N        reports N steps, 100 ms apart, and stops early when the
 *                     engine asks; adds SAMPLE_STEPS (steps done) and, when
 *                     stopped, SAMPLE_STOPPED=TRUE
 *   stubborn MS       sleeps MS milliseconds without reporting, then echo
 *   context           counts up the engine's context value and adds it as
 *                     SAMPLE_CONTEXT, and SAMPLE_FRESH: "TRUE" when this is
 *                     the first command since the library was loaded (the
 *                     engine unloads it after every command)
 *   raise first       raises an access violation in its first call
 *   raise second      the same in its second call (how the engine copes
 *                     with a library that breaks; never do this in yours)
 *
 * Anything else is answered with -1. The result is made in the first call and
 * copied out in the second.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kox_plugin.h"

/* A growing text. */
typedef struct {
  char* data;
  size_t size, capacity;
  int broken; /* out of memory */
} Text;

static void text_reserve(Text* t, size_t more) {
  size_t wanted = t->size + more + 1;
  char* grown;
  if (t->broken || wanted <= t->capacity) return;
  if (wanted < 2 * t->capacity) wanted = 2 * t->capacity;
  grown = (char*)realloc(t->data, wanted);
  if (grown == NULL) {
    t->broken = 1;
    return;
  }
  t->data = grown;
  t->capacity = wanted;
}

static void text_append(Text* t, const char* bytes, size_t n) {
  text_reserve(t, n);
  if (t->broken) return;
  memcpy(t->data + t->size, bytes, n);
  t->size += n;
  t->data[t->size] = '\0';
}

static void text_free(Text* t) {
  free(t->data);
  memset(t, 0, sizeof *t);
}

static int is_separator(char c) { return (unsigned char)c >= 1 && (unsigned char)c <= 32; }

/* One item of variable list text, quoted when it must be. */
static void append_item(Text* out, const char* item, size_t n) {
  size_t i;
  int quote = 0;
  for (i = 0; i < n; ++i)
    if (item[i] == '"' || item[i] == ',' || is_separator(item[i])) quote = 1;
  if (!quote) {
    text_append(out, item, n);
    return;
  }
  text_append(out, "\"", 1);
  for (i = 0; i < n; ++i) {
    if (item[i] == '"') text_append(out, "\"", 1);
    text_append(out, item + i, 1);
  }
  text_append(out, "\"", 1);
}

/* Adds the pair NAME, VALUE behind a list (which may be empty). */
static void append_pair(Text* out, const char* name, size_t nameLength, const char* value, size_t valueLength) {
  if (out->size > 0) text_append(out, ",", 1);
  append_item(out, name, nameLength);
  text_append(out, ",", 1);
  append_item(out, value, valueLength);
}

/* Reads the next item of variable list text at *pos into item; 0 at the end. */
static int read_item(const char* text, size_t* pos, Text* item) {
  size_t p = *pos;
  item->size = 0;
  text_append(item, "", 0);
  while (text[p] != '\0' && is_separator(text[p])) ++p;
  if (text[p] == '\0') return 0;
  if (text[p] == '"') {
    ++p;
    while (text[p] != '\0') {
      if (text[p] == '"' && text[p + 1] == '"') {
        text_append(item, "\"", 1);
        p += 2;
      } else if (text[p] == '"') {
        ++p;
        break;
      } else {
        text_append(item, text + p, 1);
        ++p;
      }
    }
  } else {
    size_t start = p;
    while (text[p] != '\0' && text[p] != ',' && !is_separator(text[p])) ++p;
    text_append(item, text + start, p - start);
  }
  while (text[p] != '\0' && is_separator(text[p])) ++p;
  if (text[p] == ',') ++p;
  *pos = p;
  return 1;
}

/* The value of NAME in the variables (ASCII letters folded); 1 when found. */
static int lookup(const char* variables, const char* name, size_t nameLength, Text* value) {
  size_t pos = 0;
  Text item = {0};
  int found = 0;
  while (!found && read_item(variables, &pos, &item)) {
    int same = item.size == nameLength && _strnicmp(item.data, name, nameLength) == 0;
    if (!read_item(variables, &pos, value)) break;
    found = same;
  }
  text_free(&item);
  return found;
}

/* VALUE with every $NAME$ of a known variable replaced by its value. */
static void resolve(const char* variables, const char* value, Text* out) {
  const char* p = value;
  Text found = {0};
  while (*p != '\0') {
    const char* close = *p == '$' ? strchr(p + 1, '$') : NULL;
    if (close != NULL && lookup(variables, p + 1, (size_t)(close - p - 1), &found)) {
      text_append(out, found.data, found.size);
      p = close + 1;
    } else {
      text_append(out, p, 1);
      ++p;
    }
  }
  text_append(out, "", 0);
  text_free(&found);
}

/* The result of the first call, for the second. */
static Text result;
static int32_t resultLength = -1;
/* Set by the first command after loading. */
static int usedBefore = 0;
/* "raise second": the second call breaks. */
static int raiseInSecondCall = 0;

static void raise_access_violation(void) {
  volatile int* nowhere = NULL;
  *nowhere = 1;
}

static int32_t make_result(const char* variables, const char* parameters, KoxProgressCallback progress,
                           int32_t* context) {
  const char* argument = strchr(parameters, ' ');
  size_t verbLength = argument ? (size_t)(argument - parameters) : strlen(parameters);
  argument = argument ? argument + 1 : "";
#define VERB(word) (verbLength == strlen(word) && strncmp(parameters, word, verbLength) == 0)
  text_free(&result);
  raiseInSecondCall = 0;
  if (VERB("raise")) {
    if (strcmp(argument, "first") == 0) raise_access_violation();
    raiseInSecondCall = 1;
    text_append(&result, variables, strlen(variables));
  } else if (VERB("echo") || VERB("dump") || VERB("stubborn")) {
    if (VERB("dump")) {
      FILE* file = fopen(argument, "wb");
      if (file == NULL) return -1;
      fwrite(variables, 1, strlen(variables), file);
      fclose(file);
    }
    if (VERB("stubborn")) Sleep((DWORD)atoi(argument));
    text_append(&result, variables, strlen(variables));
  } else if (VERB("add") || VERB("only")) {
    const char* equals = strchr(argument, '=');
    Text value = {0};
    if (equals == NULL) return -1;
    if (VERB("add")) text_append(&result, variables, strlen(variables));
    resolve(variables, equals + 1, &value);
    append_pair(&result, argument, (size_t)(equals - argument), value.data, value.size);
    text_free(&value);
  } else if (VERB("empty")) {
    text_append(&result, "", 0);
  } else if (VERB("progress")) {
    int steps = atoi(argument), done = 0, stopped = 0;
    char number[16];
    while (done < steps) {
      char text[64];
      snprintf(text, sizeof text, "Sample step %d of %d", done + 1, steps);
      if (!progress(steps > 0 ? (done + 1) * 100 / steps : 100, text)) {
        stopped = 1;
        break;
      }
      ++done;
      Sleep(100);
    }
    text_append(&result, variables, strlen(variables));
    snprintf(number, sizeof number, "%d", done);
    append_pair(&result, "SAMPLE_STEPS", 12, number, strlen(number));
    if (stopped) append_pair(&result, "SAMPLE_STOPPED", 14, "TRUE", 4);
  } else if (VERB("context")) {
    char number[16];
    snprintf(number, sizeof number, "%ld", (long)++*context);
    text_append(&result, variables, strlen(variables));
    append_pair(&result, "SAMPLE_CONTEXT", 14, number, strlen(number));
    append_pair(&result, "SAMPLE_FRESH", 12, usedBefore ? "FALSE" : "TRUE", usedBefore ? 5 : 4);
    usedBefore = 1;
  } else {
    return -1;
  }
#undef VERB
  if (result.broken) return -1;
  return (int32_t)result.size;
}

KOX_PLUGIN_ENTRY {
  (void)parent;
  if (buffer == NULL) {
    resultLength = make_result(variables, parameters, progress, context);
    return resultLength;
  }
  if (raiseInSecondCall) raise_access_violation();
  if (resultLength > 0) memcpy(buffer, result.data, (size_t)resultLength);
  buffer[resultLength > 0 ? resultLength : 0] = '\0';
  return resultLength;
}
