import type { HistoryEntry, ModelInfo } from "../../stores/wire";

// The built-in catalogue entry, downloaded and selected as on a set-up machine.
export function builtInModel(): ModelInfo {
  return {
    id: "parakeet-tdt-0.6b-v3",
    name: "Parakeet V3",
    description: "Fast and accurate",
    filename: "parakeet-tdt-0.6b-v3-int8",
    url: null,
    size_mb: 478,
    is_downloaded: true,
    is_downloading: false,
    partial_size: 0,
    is_directory: true,
    engine_type: "Parakeet",
    accuracy_score: 0.8,
    speed_score: 0.85,
    supports_translation: false,
    is_recommended: true,
    supported_languages: ["bg", "hr", "cs", "da", "nl", "en", "et", "fi", "fr", "de", "el", "hu", "it", "lv", "lt", "mt", "pl", "pt", "ro", "sk", "sl", "es", "sv", "ru", "uk"],
    supports_language_selection: false,
    is_custom: false,
  };
}

export type { HistoryEntry };
