program StringCase;
{ case over strings: a range matches by comparison ('ma' lies after 'm'). Free Pascal takes
  case over strings in its objfpc mode only. }
{$mode objfpc}{$H+}

procedure Classify(const S: string);
begin
  case S of
    'a'..'m': WriteLn('[', S, '] a..m');
    'n', 'o'..'z': WriteLn('[', S, '] n..z');
    'zz': WriteLn('[', S, '] zz');
  else
    WriteLn('[', S, '] other');
  end;
end;

begin
  Classify('dog');
  Classify('apple');
  Classify('m');
  Classify('ma');
  Classify('n');
  Classify('zz');
  Classify('A');
  Classify('');
  Classify('pear');
end.
