import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// Two pages: the main window ("/index.html") and the recording overlay
// ("/src/overlay/index.html"). Where the build writes is set by CMake.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  define: {
    // The address the About page's source-code button opens. The default is a
    // placeholder (reserved .invalid name) until the project has a public home.
    __MURMEL_SOURCE_URL__: JSON.stringify(process.env.MURMEL_SOURCE_URL || "https://murmel.invalid/source"),
  },
  resolve: {
    // Pictures the build draws from committed sources (the logo).
    alias: { "@generated": process.env.MURMEL_FRONTEND_GENERATED ?? resolve(import.meta.dirname, "generated") },
  },
  build: {
    outDir: process.env.MURMEL_FRONTEND_DIST ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, "index.html"),
        overlay: resolve(import.meta.dirname, "src/overlay/index.html"),
      },
    },
  },
});
