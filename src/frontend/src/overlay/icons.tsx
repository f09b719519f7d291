// The overlay's three pictures, 24 × 24, drawn in the current colour.
import { AudioLines, Mic } from "lucide-react";

export const MicrophoneIcon = () => <Mic size={24} aria-hidden="true" />;
export const TranscribingIcon = () => <AudioLines size={24} aria-hidden="true" />;

export const CancelIcon = () => (
  <svg width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
    <circle cx="12" cy="12" r="10" opacity="0.4" />
    <path d="m15 9-6 6M9 9l6 6" />
  </svg>
);
