import lightLogo from "@generated/logo.png";
import darkLogo from "@generated/logo-dark.png?inline";

/** The logo of the current colour scheme; 80 px wide unless given. */
export function Logo({ width = 80, className = "" }: { width?: number; className?: string }) {
  return (
    <>
      <img src={lightLogo} alt="Murmel" width={width} className={`logo-light ${className}`} />
      <img src={darkLogo} alt="Murmel" width={width} className={`logo-dark ${className}`} />
    </>
  );
}
