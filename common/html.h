/*
** html: the HTML report writer.
**
** Writes one page at a time as a sequence of calls: open a page, optionally
** turn it into a frameset with a table of contents ("toc_" + name beside a
** content page "main_" + name), then headings, anchors, links, images,
** escaped text, tables of a fixed column count (tables nest) and bar charts,
** and close it.  Texts and attribute values that come from outside (titles,
** headings, arguments, addresses, link and cell texts) are written with
** &, <, > and " escaped; the link and image strings this writer returns are
** passed through as they are where they are given back to it.
**
** Module state (one page at a time): page and contents streams, directory
** and file names, contents depth and label counter, stylesheet, class,
** pending-space flag, current table and the stack of enclosing tables, bar
** height, and the set of markup strings this writer made.
*/
#ifndef ORVIK_COMMON_HTML_H
#define ORVIK_COMMON_HTML_H

#include <cstdint>
#include <cstdio>

struct Vector;

/* Most contents entries a page holds: the count is kept in a 3-digit field. */
#define HTML_TOC_MAX 999

FILE *HTML_open(const char *path, const char *title, const char *titleSuffix, const char *stylesheet);
void HTML_useTOC(int depth);
FILE *HTML_resume(const char *path);
/* 1 when the page (and its contents file) were written and closed whole, else 0. */
int HTML_close(void);

void HTML_setClass(const char *name);
void HTML_clearClass(void);
/* Raw output: the format and its arguments are written as given. */
void HTML_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void HTML_putChar(int c);
void HTML_lineBreak(void);
void HTML_indent(int n);
/* New string (mem_alloc): a blank, n - 1 times "&nbsp", a blank. */
char *HTML_indentString(int n);
void HTML_anchor(const char *name);
void HTML_heading(int level, const char *text);
void HTML_tocEntry(int level, const char *text);
/* argv: Vector of argument strings. */
void HTML_commandLine(const Vector *argv, int argc, const char *program);

void HTML_link(const char *href, const char *extra, const char *text);
const char *HTML_linkString(const char *href, const char *extra, const char *text);
void HTML_linkNewWindow(const char *href, const char *text);
const char *HTML_linkNewWindowString(const char *href, const char *text);
void HTML_image(const char *path);
void HTML_imageTitled(const char *path, const char *title);
const char *HTML_imageString(const char *path);
const char *HTML_imageTitledString(const char *path, const char *title);

void HTML_startTable(uint32_t columns);
/* The format is markup; each %s argument is escaped unless it is a string
** returned by this writer's link and image forms. */
void HTML_cell(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void HTML_endTable(void);

void HTML_startBar(const char *ignored, int widthPercent, int height);
void HTML_barCell(const char *colour, double widthPercent);
void HTML_endBar(void);

#endif
