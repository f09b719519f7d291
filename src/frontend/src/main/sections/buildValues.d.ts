/** Set by the build (vite.config.ts `define`). */
declare const __MURMEL_SOURCE_URL__: string;
