import { defineConfig } from 'vitest/config';

// The native build embeds the project root's dist/ folder.
export default defineConfig({
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    modulePreload: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    include: ['test/**/*.test.ts'],
    // The browser test drives one Chromium; keep files from competing for the two cores.
    fileParallelism: false,
    testTimeout: 30_000,
  },
});
