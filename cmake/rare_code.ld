/* Code that start-up and the main and setup screens never run, moved behind
   the code they do run. The kernel maps a program's code in blocks of pages
   around each page touched, so cold code between hot functions is resident
   all the same; gathered at the end it stays on disk until a command needs
   it. Only the order of the code changes. A name below that matches nothing
   (a file renamed, another libstdc++) just moves less.
   Start-up and exit code (.text.startup, .text.exit) stays in .text. */
SECTIONS
{
  .text.rare :
  {
    /* What the compiler itself split off as unlikely: error paths. */
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    /* Import, export and sync: run from the command line, with no screen. */
    *libvestral_exchange.a:*(.text)
    *libvestral_storage.a:sync_state.cpp.o(.text)
    /* Run only on a command: editing and saving a record, the prompts,
       the search, the FAX command, the shell, the editor, the error trap. */
    *libvestral_phonebook.a:entry_editor.cpp.o(.text)
    *libvestral_phonebook.a:name_search.cpp.o(.text)
    *libvestral_parts.a:record_save.cpp.o(.text)
    *libvestral_console.a:prompt_input.cpp.o(.text)
    *libvestral_console.a:field_editor.cpp.o(.text)
    *libvestral_console.a:interactive_shell.cpp.o(.text)
    *libvestral_console.a:child_process.cpp.o(.text)
    *libvestral_handover.a:*(.text)
    *libvestral_app.a:error_trap.cpp.o(.text)
    /* A thrown exception's unwinding. */
    *libgcc_eh.a:*(.text .text._*)
    *libstdc++.a:eh_*.o(.text .text._*)
    /* The standard streams and locales, which only import and export use,
       and the demangler of the uncaught-exception message. */
    *libstdc++.a:*locale*.o(.text .text._*)
    *libstdc++.a:*stream*.o(.text .text._*)
    *libstdc++.a:*facets*.o(.text .text._*)
    *libstdc++.a:*_members*.o(.text .text._*)
    *libstdc++.a:*codecvt*.o(.text .text._*)
    *libstdc++.a:*wstring*.o(.text .text._*)
    *libstdc++.a:cow-*.o(.text .text._*)
    *libstdc++.a:*string-io-inst.o(.text .text._*)
    *libstdc++.a:ios*.o(.text .text._*)
    *libstdc++.a:ctype*.o(.text .text._*)
    *libstdc++.a:misc-inst.o(.text .text._*)
    *libstdc++.a:basic_file.o(.text .text._*)
    *libstdc++.a:random.o(.text .text._*)
    *libstdc++.a:cp-demangle.o(.text .text._*)
  }
}
INSERT AFTER .text;
