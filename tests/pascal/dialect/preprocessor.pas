program Preprocessor;
{ Conditional compilation and included text. }
{$DEFINE FEATURE}
{$define lower}
var
  s: string;
{$I inc/consts.inc}
begin
{$IFDEF FEATURE}
  WriteLn('feature on');
{$ELSE}
  WriteLn('feature off');
  this isn't Pascal and must not be compiled
{$ENDIF}
{$IFNDEF FEATURE}
  WriteLn('wrong');
{$ENDIF}
{$IFDEF LOWER}WriteLn('names ignore case');{$ENDIF}
{$UNDEF FEATURE}
{$IFDEF FEATURE}
  WriteLn('still defined');
{$ELSE}
  WriteLn('undefined');
{$ENDIF}
{$IFDEF OUTER}
  {$IFDEF FEATURE} nested, skipped {$ELSE} also skipped {$ENDIF}
  {$DEFINE SHOULD_NOT}
  {$I no-such-file.inc}
{$ELSE}
  {$IFNDEF FEATURE}
  WriteLn('nested else');
  {$ENDIF}
{$ENDIF}
{$IFDEF SHOULD_NOT}
  WriteLn('a define in skipped code took effect');
{$ENDIF}
  s := '{$IFDEF NOTHING} is text in a string';
  WriteLn(s);
  { a comment holding {$ENDIF is only a comment }
  WriteLn(Greeting);
  {$INCLUDE 'inc/body.inc'}
  (*$IFDEF FEATURE*) WriteLn('wrong'); (*$ELSE*) WriteLn('directive in (* *)'); (*$ENDIF*)
  {$R+}{$H+}{$I+}
  WriteLn(Twice(21));
end.
